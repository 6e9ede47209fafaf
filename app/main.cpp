// The program entry: the application object, its title, the one window, the loop.
#include "ui/Startup.h"

int main(int argc, char* argv[]) {
    return RunProgram(argc, argv);
}
