// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/FileDecodeCommand.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/command/CommandLimits.h"
#include "app/command/CommandPaths.h"
#include "app/command/DecodeOptions.h"
#include "app/command/InfluxRecordsWrite.h"
#include "app/command/TerminalHooks.h"
#include "core/SessionState.h"
#include "core/TelemetryDecoder.h"
#include "image/ImageBlocks.h"
#include "limits/AlarmWatch.h"
#include "output/Exports.h"
#include "output/OutputFile.h"
#include "sources/FileLoad.h"
#include "sources/FileOrder.h"
#include "system/TokenFile.h"

namespace fs = std::filesystem;

namespace zavaz3 {

namespace {

// Certificates trusted besides the system's, as OpenSSL's SSL_CERT_FILE names them.
std::string ExtraCaFile() {
  const char* file = std::getenv("SSL_CERT_FILE");
  return file != nullptr ? file : "";
}

// The files as absolute paths in the order the file selection reads them.
std::vector<std::string> InputPaths(const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (const std::string& file : files) paths.push_back(fs::absolute(file).string());
  SortFileList(paths);
  return paths;
}

std::vector<NamedOutput> Outputs(const DecodeOptions& options) {
  return {{"--csv", options.csv_path},
          {"--monitor", options.monitor_path},
          {"--image", options.picture_path},
          {"--blockmap", options.blockmap_path},
          {"--alarms", options.alarms_path}};
}

// One run of a file subcommand: the session, the display and the outputs around it.
class DecodeRun {
 public:
  DecodeRun(CommandIo& io, const DecodeOptions& options, const LimitsTable& limits)
      : io_(io),
        options_(options),
        limits_(limits),
        hooks_(MonitorOpen(), io.err, options.verbose) {
    state_.picture_path.clear();  // the picture is written at the end, and only when asked for
    OpenCommandReset(state_, hooks_);
    state_.records.SetLimit(options.max_records);
  }

  // Reads the inputs into the session. An input that cannot be read, from its start or part
  // way, is told with the reason; the operations then go on as the window does with a file
  // that is gone (the records read before the failure stay).
  void Read(std::vector<LoadInput> inputs) {
    LoadOptions options;
    options.line_ends = LineEnds::Keep;
    options.open = io_.open_input;
    options.piece_size = kCommandPieceSize;
    FileLoad load(state_, hooks_, std::move(inputs), std::move(options));
    LoadRun(load, [this](const LoadStep& step) {
      // Told once a run: every later file past the limit refuses its frames too.
      if (step.refused > 0 && !limit_told_) {
        io_.err << "zavaz3: " << RecordLimitMessage(state_.records.Limit()) << "\n";
        limit_told_ = true;
      }
      if (step.failure) Failed("read", step.failure->path, step.failure->reason);
    });
  }

  // Writes the outputs that were asked for and returns the exit status.
  int Finish(bool with_picture) {
    OutputWrite(options_.csv_path, [this](std::ostream& out) {
      CsvWrite(out, state_.records, state_.records.Count(), io_.decimal_separator);
    });
    OutputWrite(options_.picture_path, [this](std::ostream& out) {
      const std::vector<std::uint8_t> picture = PictureBytes(state_.image_blocks);
      out.write(reinterpret_cast<const char*>(picture.data()),
                static_cast<std::streamsize>(picture.size()));
    });
    OutputWrite(options_.blockmap_path,
                [this](std::ostream& out) { out << BlockMapText(state_.image_blocks) << "\r\n"; });
    OutputWrite(options_.alarms_path, [this](std::ostream& out) {
      AlarmCsvWrite(out, state_.records, state_.records.Count(), limits_, io_.decimal_separator);
    });
    if (monitor_) Closed(*monitor_);
    if (options_.verbose) Summary(with_picture);
    return status_;
  }

  const RecordStore& Records() const { return state_.records; }

 private:
  void Failed(std::string_view action, const std::string& name, const std::string& reason) {
    io_.err << "zavaz3: cannot " << action << " " << name << ": " << reason << "\n";
    status_ = kExitFileFailed;
  }

  void Closed(OutputFile& output) {
    if (const auto failure = output.Close()) Failed("write", output.Name(), *failure);
  }

  // The monitor text goes out as it comes; its file appears once it is complete.
  std::ostream* MonitorOpen() {
    if (options_.monitor_path.empty()) return nullptr;
    monitor_.emplace(options_.monitor_path, OutputMode::kCreate, &io_.out);
    if (!monitor_->Failure()) return &monitor_->Stream();
    Closed(*monitor_);
    monitor_.reset();
    return nullptr;
  }

  template <typename Writer>
  void OutputWrite(const std::string& path, Writer write) {
    if (path.empty()) return;
    OutputFile output(path, OutputMode::kCreate, &io_.out);
    if (!output.Failure()) write(output.Stream());
    Closed(output);
  }

  void Summary(bool with_picture) {
    io_.err << "zavaz3: " << state_.records.Count() << " records decoded";
    if (with_picture) {
      const std::string map = BlockMapText(state_.image_blocks);
      const auto held = std::count(map.begin(), map.end(), '*');
      io_.err << ", " << held << " of " << kPictureBlockCount << " picture blocks held";
    }
    io_.err << "\n";
  }

  // A large piece: the command answers nobody between two steps.
  static constexpr std::size_t kCommandPieceSize = 1 << 20;

  CommandIo& io_;
  const DecodeOptions& options_;
  const LimitsTable& limits_;
  int status_ = kExitSuccess;
  bool limit_told_ = false;
  std::optional<OutputFile> monitor_;
  TerminalHooks hooks_;
  SessionState state_;
};

// The steps both file subcommands share; every input is read as `kind`.
int RunFileCommand(std::span<const std::string> args, CommandIo& io, bool with_picture,
                   InputKind kind) {
  const DecodeOptionsParse parse = DecodeOptionsParsed(args, with_picture);
  if (!parse.error.empty()) return UsageError(io, parse.error);
  const std::vector<NamedOutput> outputs = Outputs(parse.options);
  // The limits file is an input too: no output may write over it.
  std::vector<std::string> read = parse.options.files;
  if (!parse.options.limits_path.empty()) read.push_back(parse.options.limits_path);
  if (const auto clash = OutputsClash(outputs, read)) return UsageError(io, *clash);
  const DecodeOptions& o = parse.options;
  std::optional<InfluxTarget> influx;
  if (!o.influx_url.empty()) {
    std::string why;
    const std::optional<std::string> token = TokenRead(o.influx_token_file, "INFLUX_TOKEN", why);
    if (!token) {
      io.err << "zavaz3: " << why << "\n";
      return kExitUsage;
    }
    influx = InfluxTarget{o.influx_url, *token, ExtraCaFile()};
  }
  // The alarm level changes are points too.
  const CommandLimits limits =
      CommandLimitsLoad(o.limits_path, !o.alarms_path.empty() || influx.has_value(), io);
  if (limits.unreadable) return kExitFileFailed;
  const std::vector<std::string> paths = InputPaths(FilesOnce(o.files, io.err));
  DecodeRun run(io, o, limits.table);
  std::vector<LoadInput> inputs;
  for (const std::string& path : paths) inputs.push_back({path, kind});
  run.Read(std::move(inputs));
  const int status = run.Finish(with_picture);
  if (!influx) return status;
  const InfluxSource source = kind == InputKind::Kiss ? InfluxSource::File : InfluxSource::Satnogs;
  return std::max(status,
                  InfluxRecordsWrite(run.Records(), limits.table, source, *influx, io, o.verbose));
}

}  // namespace

int RunKissCommand(std::span<const std::string> args, CommandIo& io) {
  return RunFileCommand(args, io, true, InputKind::Kiss);
}

int RunSatnogsCommand(std::span<const std::string> args, CommandIo& io) {
  return RunFileCommand(args, io, false, InputKind::Satnogs);
}

}  // namespace zavaz3
