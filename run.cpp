#include "main.h"

int main(int argc, char** argv) { return lorvi_main(argc, argv); }
