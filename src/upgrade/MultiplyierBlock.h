#pragma once
// A kind of grid block; the block template may carry it in place of a plain CellObjectHolder.
#include "upgrade/CellObjectHolder.h"

namespace Quarrow::MetaUpgrade {

class MultiplyierBlock : public CellObjectHolder {};

}
