#include "ui/Resources.h"

#include <QtGlobal>

// Outside any namespace: the registration function it names lives in the global one.
static void RegisterViewerResourcesOnce()
{
    Q_INIT_RESOURCE(viewer);
}

void InitViewerResources()
{
    static const bool registered = (RegisterViewerResourcesOnce(), true);
    Q_UNUSED(registered);
}
