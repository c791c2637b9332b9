// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/FetchCommand.h"

#include <QCoreApplication>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "app/command/CommandApplication.h"
#include "app/command/Options.h"
#include "http/TelemetryFetchRun.h"
#include "system/TokenFile.h"

namespace zavaz3 {

namespace {

// Writes every report to err and none to out. NothingToFetch ends the report at once. Otherwise
// the message and any file failure are each told if set; then a summary of lines held is given
// when the file was written, or "no new frames" only for a Done run that fetched 0. Frames kept
// apart are told in either case.
void OutcomeTell(const FetchOutcome& outcome, const FetchRequest& request, CommandIo& io) {
  const std::string file = request.file.string();
  if (outcome.kind == FetchOutcome::Kind::NothingToFetch) {
    io.err << "zavaz3: nothing to fetch: " << file << " holds the time asked for\n";
    return;
  }
  if (!outcome.message.empty()) io.err << "zavaz3: " << outcome.message << "\n";
  if (!outcome.file_failure.empty()) io.err << "zavaz3: " << outcome.file_failure << "\n";
  if (outcome.file_written) {
    io.err << "zavaz3: " << outcome.fetched << " frames fetched; " << file << " holds "
           << outcome.merged.written << " lines";
    if (outcome.merged.duplicates > 0) {
      io.err << " (" << outcome.merged.duplicates << " duplicates left out)";
    }
    io.err << "\n";
  } else if (outcome.kind == FetchOutcome::Kind::Done && outcome.fetched == 0) {
    io.err << "zavaz3: no new frames; " << file << " is left as it is\n";
  }
  if (!outcome.apart.empty()) {
    io.err << "zavaz3: the newer frames fetched are kept in " << outcome.apart.string()
           << "; run again to complete " << file << "\n";
  }
}

}  // namespace

// TokenRead fills why when it fails. A token that is present but empty is treated as none and
// replaced by a hint that names both sources.
std::optional<std::string> DbTokenRead(const std::string& path, std::string& why) {
  std::optional<std::string> token = TokenRead(path, "SATNOGS_DB_TOKEN", why);
  if (token && token->empty()) {
    why = "no API token: give --token-file or set SATNOGS_DB_TOKEN";
    return std::nullopt;
  }
  return token;
}

// The real clocks, so pauses take their full time.
int RunFetchCommand(std::span<const std::string> args, CommandIo& io) {
  return RunFetchCommand(args, io, FetchClocks{});
}

int RunFetchCommand(std::span<const std::string> args, CommandIo& io, const FetchClocks& clocks) {
  std::string output, since, until, db_url, token_file;
  const Option options[] = {
      {"--output", "-o", &output},
      {"--since", "", &since, nullptr, "a time"},
      {"--until", "", &until, nullptr, "a time"},
      {"--db-url", "", &db_url, nullptr, "a URL"},
      {"--token-file", "", &token_file},
  };
  std::vector<std::string> operands;
  // Words that are not options go to operands; only one, the NORAD ID, is accepted below.
  if (std::string error = OptionsParse(args, options, operands); !error.empty()) {
    return UsageError(io, error);
  }
  FetchRequest request;
  // With no operand, from_chars gets an empty range and reports an error; the size check below is
  // tested first, so operands[0] is never read when operands is empty.
  const auto [end, ec] = std::from_chars(
      operands.empty() ? nullptr : operands[0].data(),
      operands.empty() ? nullptr : operands[0].data() + operands[0].size(), request.norad);
  // Rejects two operands, trailing text such as "25544x" (end stops short of the text), and 0 or
  // negative numbers.
  if (operands.size() != 1 || ec != std::errc{} || end != operands[0].data() + operands[0].size() ||
      request.norad < 1) {
    return UsageError(io, "fetch takes one NORAD ID, a whole number");
  }
  // The export is made or brought up to date as a file, which standard output cannot be, so "-" is
  // refused like a missing -o.
  if (output.empty() || output == "-") {
    return UsageError(io, "fetch needs -o FILE, the export to make or bring up to date");
  }
  request.file = output;
  // Both time options go through one loop of (text, target, option name) triples; an option not
  // given leaves its target untouched.
  for (const auto& [text, time, name] :
       {std::tuple{&since, &request.since, "--since"}, {&until, &request.until, "--until"}}) {
    if (text->empty()) continue;
    *time = FetchTimeParsed(*text);
    if (!*time) {
      return UsageError(io, std::string(name) + " takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ");
    }
  }
  if (!db_url.empty()) {
    // A trailing "/" is added when missing, so a URL ending in "api" is passed on as ending in
    // "api/".
    if (db_url.back() != '/') db_url.push_back('/');
    request.db_url = db_url;
  }
  std::string why;
  const std::optional<std::string> token = DbTokenRead(token_file, why);
  if (!token) {
    io.err << "zavaz3: " << why << "\n";
    // A token failure gives status 2 with the reason only, without the --help hint that UsageError
    // adds.
    return kExitUsage;
  }
  request.token = *token;
  if (const char* extra_ca = std::getenv("SSL_CERT_FILE")) request.extra_ca_file = extra_ca;

  // Null when an application object already exists; exec below then runs that one's loop.
  const std::unique_ptr<QCoreApplication> app = CommandApplication();
  // Progress only where someone watches it.
  const bool progress = ProgressWatched(io);
  TelemetryFetchRun run(request, clocks);
  FetchOutcome outcome;
  QObject::connect(&run, &TelemetryFetchRun::Progressed,
                   [&](int pages, qint64 frames, const QString& reached) {
                     if (!progress) return;
                     io.err << "\rzavaz3: " << pages << " pages, " << frames << " frames, back to "
                            << reached.toStdString() << std::flush;
                   });
  QObject::connect(&run, &TelemetryFetchRun::Told, [&](const QString& line) {
    // When progress is shown, a newline first ends any progress line, so the told line stands on
    // its own.
    io.err << (progress ? "\n" : "") << "zavaz3: " << line.toStdString() << "\n";
  });
  QObject::connect(&run, &TelemetryFetchRun::Finished, [&](const FetchOutcome& done) {
    outcome = done;
    QCoreApplication::exit(0);
  });
  bool finished = false;
  // The flag catches Finished emitted inside Start, before any loop runs. QCoreApplication::exit
  // does nothing without a running loop, so calling exec then would never return.
  QObject::connect(&run, &TelemetryFetchRun::Finished, [&] { finished = true; });
  run.Start();
  if (!finished) QCoreApplication::exec();
  // A newline ends the progress line only if pages were downloaded, since otherwise no progress
  // report was drawn.
  if (progress && run.Download() != nullptr && run.Download()->Pages() > 0) io.err << "\n";
  OutcomeTell(outcome, request, io);
  // NothingToFetch counts as complete, so it exits 0; a complete run that could not write the file
  // still gives 1.
  const bool complete = outcome.kind == FetchOutcome::Kind::Done ||
                        outcome.kind == FetchOutcome::Kind::NothingToFetch;
  return complete && outcome.file_failure.empty() ? kExitSuccess : kExitFileFailed;
}

}  // namespace zavaz3
