// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/FileDecodeCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "app/command/DecodeOptions.h"
#include "app/command/TerminalHooks.h"
#include "core/SessionState.h"
#include "image/ImageBlocks.h"
#include "output/Exports.h"
#include "sources/FileContent.h"
#include "sources/FileSelection.h"
#include "sources/Kiss.h"
#include "sources/Satnogs.h"

namespace fs = std::filesystem;

namespace zavaz3 {

namespace {

// Megabytes of monitor text and CSV go out in few large writes.
constexpr std::size_t kOutputBufferSize = 1 << 18;

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

// Why the file cannot be read, or nothing when it can; an empty file can.
std::optional<std::string> UnreadableReason(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return ErrnoText(errno);
  std::fclose(file);
  std::error_code ec;
  if (fs::is_directory(path, ec)) return ErrnoText(EISDIR);
  return std::nullopt;
}

// The files as absolute paths in the order the file selection reads them.
std::vector<std::string> InputPaths(const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (const std::string& file : files) paths.push_back(fs::absolute(file).string());
  SortFileList(paths);
  return paths;
}

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal()) return true;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// An output that would land on one of the inputs, described; the command never writes there.
std::optional<std::string> OutputOnInput(const DecodeOptions& options,
                                         const std::vector<std::string>& inputs,
                                         bool with_picture) {
  const std::pair<const char*, std::string> outputs[] = {
      {"--csv", options.csv_path},
      {"--monitor", options.monitor_path == kStandardOutput ? "" : options.monitor_path},
      {"--image", with_picture ? options.picture_path : ""},
      {"--blockmap", with_picture ? options.blockmap_path : ""},
  };
  for (const auto& [option, output] : outputs) {
    if (output.empty()) continue;
    for (const std::string& input : inputs) {
      if (SamePath(output, input)) {
        return std::string(option) + " " + output + " is an input file, which is never written";
      }
    }
  }
  return std::nullopt;
}

// One run of a file subcommand: the session, the display and the outputs around it.
class DecodeRun {
 public:
  DecodeRun(CommandIo& io, const DecodeOptions& options)
      : io_(io), options_(options), hooks_(MonitorOpen(), io.err, options.verbose) {
    state_.picture_path = fs::absolute(options.picture_path).string();
    OpenCommandReset(state_, hooks_);
  }

  SessionState& State() { return state_; }
  TerminalHooks& Hooks() { return hooks_; }

  void Failed(std::string_view action, const std::string& path, const std::string& reason) {
    io_.err << "zavaz3: cannot " << action << " " << path << ": " << reason << "\n";
    status_ = kExitFileFailed;
  }

  // Reports the inputs that cannot be read; the operations then read them as empty, as the
  // window does with a file that is gone.
  void InputsCheck(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      if (const auto reason = UnreadableReason(path)) Failed("read", path, *reason);
    }
  }

  // Writes the outputs that were asked for and returns the exit status.
  int Finish(bool with_picture) {
    if (!options_.csv_path.empty()) {
      OutputWrite(options_.csv_path, [this](std::ostream& out) {
        CsvWrite(out, state_.records, state_.records.Count(), io_.decimal_separator);
      });
    }
    if (with_picture) PictureCheck();
    if (!options_.blockmap_path.empty()) {
      OutputWrite(options_.blockmap_path,
                  [this](std::ostream& out) { out << hooks_.BlockMap() << "\r\n"; });
    }
    if (monitor_file_.is_open()) {
      monitor_file_.close();
      if (!monitor_file_) Failed("write", options_.monitor_path, "write error");
    }
    io_.out.flush();
    if (options_.verbose) Summary(with_picture);
    return status_;
  }

 private:
  std::ostream* MonitorOpen() {
    if (options_.monitor_path.empty()) return nullptr;
    if (options_.monitor_path == kStandardOutput) return &io_.out;
    monitor_file_.rdbuf()->pubsetbuf(monitor_buffer_.data(), kOutputBufferSize);
    monitor_file_.open(options_.monitor_path, std::ios::binary | std::ios::trunc);
    if (monitor_file_) return &monitor_file_;
    Failed("write", options_.monitor_path, ErrnoText(errno));
    return nullptr;
  }

  template <typename Writer>
  void OutputWrite(const std::string& path, Writer write) {
    std::vector<char> buffer(kOutputBufferSize);
    std::ofstream out;
    out.rdbuf()->pubsetbuf(buffer.data(), kOutputBufferSize);
    out.open(path, std::ios::binary | std::ios::trunc);
    if (!out) return Failed("write", path, ErrnoText(errno));
    write(out);
    out.close();
    if (!out) Failed("write", path, "write error");
  }

  // The picture operation stays silent when it cannot write; the command must not.
  void PictureCheck() {
    std::FILE* file = std::fopen(state_.picture_path.c_str(), "r+b");
    if (file == nullptr) return Failed("write", state_.picture_path, ErrnoText(errno));
    std::fclose(file);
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

  CommandIo& io_;
  const DecodeOptions& options_;
  int status_ = kExitSuccess;
  std::vector<char> monitor_buffer_ = std::vector<char>(kOutputBufferSize);
  std::ofstream monitor_file_;
  TerminalHooks hooks_;
  SessionState state_;
};

}  // namespace

namespace {

// The steps both file subcommands share around `read`, which decodes the sorted input paths.
template <class Read>
int RunFileCommand(std::span<const std::string> args, CommandIo& io, bool with_picture, Read read) {
  const DecodeOptionsParse parse = DecodeOptionsParsed(args, with_picture);
  if (!parse.error.empty()) return UsageError(io, parse.error);
  const std::vector<std::string> paths = InputPaths(parse.options.files);
  if (const auto clash = OutputOnInput(parse.options, paths, with_picture)) {
    return UsageError(io, *clash);
  }
  DecodeRun run(io, parse.options);
  run.InputsCheck(paths);
  read(run.State(), run.Hooks(), paths);
  return run.Finish(with_picture);
}

}  // namespace

int RunKissCommand(std::span<const std::string> args, CommandIo& io) {
  return RunFileCommand(args, io, true, KissFilesRead);
}

int RunSatnogsCommand(std::span<const std::string> args, CommandIo& io) {
  return RunFileCommand(
      args, io, false,
      [](SessionState& state, DisplayHooks& hooks, const std::vector<std::string>& paths) {
        SatnogsFilesRead(state, hooks, paths, LineEnds::Keep);
      });
}

}  // namespace zavaz3
