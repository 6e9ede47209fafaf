// The program's start-up, shared by main() and the start-up benchmark so that the
// benchmark times the program's own steps in the program's own order.
#pragma once

#include <functional>

class TForm1;

// The application object with its names, Qt's translations and the window icon; then the
// window, made (which runs FormCreate) and shown; then the message loop, whose exit code
// it returns. `beforeShow`, when set, sees the made window just before it is shown. Each
// step ends with a startup::Phase mark.
int RunProgram(int& argc, char** argv, const std::function<void(TForm1&)>& beforeShow = {});
