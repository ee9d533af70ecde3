// starcat chart: the catalogue on a SHA/Dec chart (its report, chart.h), as
// an SVG file or as a text picture on the standard output.

#include "starcat/chart.h"
#include "starcat/work.h"

namespace starcat {

int Chart(Output& io, Job& job) {
  const pictures::ChartInput in = ChartOf(job.cataloguePath, job.catalogue.records, job.stars,
                                          job.date, job.tt, job.place, job.tolerance);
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
