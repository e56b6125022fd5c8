/*
 * Initialises the document's settings, then adds the default bus.
 */
#include "nx/workspace/NewViewSetUp.h"

namespace nx::workspace {

NewViewSetUp::NewViewSetUp()
{
    doc_.initialiseSettings(0);
    doc_.addDefaultBus();
}

} // namespace nx::workspace
