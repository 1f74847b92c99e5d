/*
 * Publishes a holder through the static reference when it wakes.
 */
#include "content/SoHolders.h"

namespace Quarrow::SO {

void SoHolders::Awake() { instance = this; }

}
