/*
 * Hands the arguments to ArvenzoApp::run, whose result becomes the exit status.
 */
#include "app/ArvenzoApp.h"

int main(int argc, char* argv[])
{
    return ArvenzoApp::run(argc, argv);
}
