/*
 * Publishes the holder on Awake; a later one replaces it.
 */
#include "content/ColorLibraryHolder.h"

namespace Quarrow::MetaUpgrade {

void ColorLibraryHolder::Awake() { instance = this; }

}
