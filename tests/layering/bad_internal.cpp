// Must not build: a program (it links starcat) reaching into the storage engine's internals.
#include "storage/files_internal.h"
