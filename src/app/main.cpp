#include "app/quadrel_app.h"
#include "platform/startup.h"

int main(int argc, char** argv) {
    PrepareProcess();
    CQuadrelApp app(argc, argv);
    return app.InitInstance();
}
