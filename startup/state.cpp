#include "startup/state.h"

namespace startup {

std::string StarsPath{DefaultStarsPath};
std::string MemoryPath{DefaultMemoryPath};
std::string LinesPath{DefaultLinesPath};
bool StarsNameValid = true;
bool MemoryNameValid = true;
bool Interrupted = false;
bool HelpShown = false;
formats::ParamRecord ParamMemory;
std::int16_t ParamIOResult = 0;
storage::FileLock MemoryLock;
std::string CurrentStarName;
std::array<PositionLineRecord, LineTableSize> LineTable{};
int LinesFile = -1;

void ResetState() {
  StarsPath = DefaultStarsPath;
  MemoryPath = DefaultMemoryPath;
  LinesPath = DefaultLinesPath;
  StarsNameValid = MemoryNameValid = true;
  Interrupted = false;
  HelpShown = false;
  ParamIOResult = 0;
  MemoryLock.Release();
}

}  // namespace startup
