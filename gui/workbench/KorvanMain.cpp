// korvan: the workbench program.
#include "gui/workbench/Startup.h"
#include "platform/EntryPoint.h"

int main(int argc, char** argv) { return vek::RunProgramEntry(argc, argv, vek::WorkbenchMain); }
