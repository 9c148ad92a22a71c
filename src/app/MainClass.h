#pragma once
// The process entry: the application object, the delegate, the main loop.

class AppDelegate;
class OpenRequestChannel;

class MainClass {
public:
    // Runs the application; the process ends inside, so this does not return normally.
    static int Main(int argc, char** argv);
    // SIGTERM, SIGINT and SIGHUP quit as the Quit command does: the handlers go in first
    // thing, and the delegate follows them once it has launched.
    static void InstallTerminationSignals();
    static void FollowTerminationSignals(AppDelegate& delegate);
    // Requests from later launches: an empty one brings the window to the front, others open.
    static void FollowOpenRequests(OpenRequestChannel& channel, AppDelegate& delegate);
    // After the main loop: cancels everything, gives file operations their grace to remove
    // partial targets, and ends the process with code.
    [[noreturn]] static void EndProcess(int code);
};
