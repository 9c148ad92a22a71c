#pragma once
// The process entry: the application object, the delegate, the main loop.

class MainClass {
public:
    // Runs the application; the process ends inside, so this does not return normally.
    static int Main(int argc, char** argv);
};
