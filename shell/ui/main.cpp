// Program entry of Emlo.
#include "program.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv);
}
