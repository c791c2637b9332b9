// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/InfluxRecordsWrite.h"

#include <QCoreApplication>
#include <memory>

#include "app/command/CommandApplication.h"
#include "influx/InfluxBatches.h"
#include "influx/InfluxUrl.h"

namespace zavaz3 {

// Runs an InfluxWriteRun in an event loop. The run pulls batches from InfluxBatches one at a time
// and posts them to the target. Progress, told lines, a failure, records left out and the verbose
// totals go to err. The status is 0 only when the run is Done with no batch refused.
int InfluxRecordsWrite(const RecordStore& records, const LimitsTable& limits, InfluxSource source,
                       const InfluxTarget& target, CommandIo& io, bool verbose,
                       const InfluxWritePolicy& policy) {
  const std::unique_ptr<QCoreApplication> app = CommandApplication();
  // Progress only where someone watches it, on a line of its own that each batch writes over.
  const bool progress = ProgressWatched(io);
  // Records whether a "\r" progress line is still open, so that line_end writes a newline only
  // then and a told line never starts in the middle of it.
  bool progress_shown = false;
  const auto line_end = [&] {
    if (progress_shown) io.err << "\n";
    progress_shown = false;
  };

  InfluxBatches batches(records, records.Count(), limits, source);
  InfluxWriteRun run(
      target, [&batches] { return batches.Next(); }, policy);
  QObject::connect(&run, &InfluxWriteRun::Progressed, [&](qint64 points, int last_record) {
    if (!progress) return;
    io.err << "\rzavaz3: " << last_record << " of " << records.Count() << " records, " << points
           << " points written to InfluxDB" << std::flush;
    progress_shown = true;
  });
  QObject::connect(&run, &InfluxWriteRun::Told, [&](const QString& line) {
    line_end();
    io.err << "zavaz3: " << line.toStdString() << "\n";
  });
  InfluxWriteOutcome outcome;
  bool finished = false;
  // finished covers a run that finishes inside Start, as in RunFetchCommand: exit(0) without a
  // running loop would not stop a later exec.
  QObject::connect(&run, &InfluxWriteRun::Finished, [&](const InfluxWriteOutcome& done) {
    outcome = done;
    finished = true;
    QCoreApplication::exit(0);
  });
  run.Start();
  if (!finished) QCoreApplication::exec();
  // Closes a progress line left open by the last batch before the summary lines.
  line_end();

  if (!outcome.message.empty()) {
    io.err << "zavaz3: " << outcome.message << "; " << outcome.points_written
           << " points were written\n";
  }
  // Told whether or not verbose is set, because these records are silently absent from InfluxDB
  // otherwise.
  if (batches.LeftOut() > 0) {
    io.err << "zavaz3: " << batches.LeftOut()
           << " records without a time InfluxDB keeps, or without a value, were not written to "
              "it\n";
  }
  if (verbose) {
    io.err << "zavaz3: " << outcome.points_written << " points written to "
           << InfluxUrlShown(target.url);
    if (outcome.batches_refused > 0) {
      io.err << "; points of " << outcome.batches_refused << " batches refused";
    }
    io.err << "\n";
  }
  // A single refused batch already gives status 1, for example Done with batches_refused 1; the
  // file outputs were written before this call.
  const bool whole = outcome.kind == InfluxWriteOutcome::Kind::Done && outcome.batches_refused == 0;
  return whole ? kExitSuccess : kExitFileFailed;
}

}  // namespace zavaz3
