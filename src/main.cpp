#include "app/ArvenzoApp.h"

#include <malloc.h>

int main(int argc, char* argv[])
{
    // glibc gives each new thread its own arena, up to eight per processor; memory one pool thread
    // frees then stays resident in its arena, unused by the others. As many as two processors get.
    mallopt(M_ARENA_MAX, 16);
    return ArvenzoApp::run(argc, argv);
}
