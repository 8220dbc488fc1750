/*
 * Prepares the process, then either prints the requested start information and exits or runs the
 * dialog application.
 */
#include "app/quadrel_app.h"
#include "platform/startup.h"

int main(int argc, char** argv) {
    PrepareProcess();
    if (const StartAction action = ChooseStartAction(argc, argv); action != StartAction::Dialog)
        return PrintStartInformation(argc, argv, action, stdout);
    CQuadrelApp app(argc, argv);
    return app.InitInstance();
}
