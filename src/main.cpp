/*
 * Entry point: passes argc and argv to MainClass::Main and returns its exit code.
 */
#include "app/MainClass.h"

int main(int argc, char** argv) { return MainClass::Main(argc, argv); }
