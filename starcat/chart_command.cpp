// starcat chart: the catalogue on a SHA/Dec chart, as text or SVG.

#include "starcat/chart.h"
#include "starcat/work.h"

namespace starcat {

int Chart(Output& io, Job& job) {
  pictures::ChartInput in =
      ChartOf(job.cataloguePath, job.catalogue.records, job.stars,
              job.dated ? job.date.c_str() : nullptr, job.tt, job.place, job.tolerance);
  if (job.Has("--svg")) {
    // A picture of a few kilobytes: where it cannot be replaced by a new
    // file, it is written in one write.
    storage::ReplaceOptions options;
    options.wait = job.Has("--wait");
    options.unjournaled = storage::Unjournaled::OneWrite;
    std::string path = Resolve(job.given.Value("--svg"));
    if (int code = ExitOfFileError(
            io, path, storage::ReplaceWholeFile(path, pictures::StarChartSvg(in), options));
        code != ExitOk)
      return code;
  }
  if (!job.Has("--svg") || job.Has("--chart"))
    io.out << pictures::StarChartChart(in).Render(io.utf8, io.colour);
  return ExitOk;
}

}  // namespace starcat
