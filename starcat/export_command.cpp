// starcat export: the catalogue as CSV on standard output, row by row.

#include "starcat/work.h"

namespace starcat {

int Export(Output& io, Job& job) {
  Present(io, ExportReport{FactsOf(job), job.dialect, &job.catalogue.records});
  return ExitOk;
}

}  // namespace starcat
