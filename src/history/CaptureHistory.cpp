// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/CaptureHistory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <thread>
#include <utility>

#include "history/CaptureFiles.h"
#include "output/Exports.h"

namespace zavaz3 {

namespace {

constexpr std::size_t kReadPiece = 1 << 20;
constexpr std::size_t kSinkPiece = 1 << 16;

// A stream buffer that hands its text to a sink in pieces of kSinkPiece bytes, and takes nothing
// more once the sink said stop.
class SinkBuffer : public std::streambuf {
 public:
  explicit SinkBuffer(const TextSink& sink) : sink_(sink), buffer_(kSinkPiece) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  bool Stopped() const { return stopped_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Hand()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  int sync() override { return Hand() ? 0 : -1; }

 private:
  // Hands on what the buffer holds; false once the sink said stop.
  bool Hand() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (!stopped_ && size > 0) stopped_ = !sink_(std::string_view(buffer_.data(), size));
    return !stopped_;
  }

  const TextSink& sink_;
  std::vector<char> buffer_;
  bool stopped_ = false;
};

// A capture that is no longer as it was read, waiting to be read again.
struct StaleCapture {
  std::unique_ptr<CachedCapture> capture;
  FileLook look;
  InputKind kind = InputKind::Kiss;
};

// The least of two times, either of which may be kNoTime.
std::int64_t Least(std::int64_t a, std::int64_t b) {
  if (a == kNoTime) return b;
  return b != kNoTime && b < a ? b : a;
}

// The earliest time of the records visited.
std::int64_t EarliestOf(const std::vector<std::int64_t>& earliest) {
  std::int64_t least = kNoTime;
  for (const std::int64_t t : earliest) least = Least(least, t);
  return least;
}

void EarliestVisit(std::int64_t& least, const CaptureColumns& records) {
  least = Least(least, records.Earliest());
}

// Brings the captures of the files up to date, keeping them in the cache, and hands each one's
// records to visit(state, records). The captures still current are handed on first, in the
// caller's thread with the first state; those to read are shared out among the threads, each
// with a state of its own. Returns the states, to be merged by the caller.
template <class State, class Visit>
std::vector<State> CapturesVisit(CaptureCache& cache, int threads,
                                 const std::vector<LoadInput>& files, const State& initial,
                                 Visit visit, std::vector<HistoryFailure>& failures) {
  std::vector<State> states{initial};
  std::vector<StaleCapture> stale;
  for (const LoadInput& file : files) {
    FileLook look = FileLookUp(file.path);
    std::unique_ptr<CachedCapture> capture = cache.Take(file.path);
    if (look.failure) {  // gone meanwhile: forgotten
      failures.push_back({file.path, *look.failure});
    } else if (capture->Current(look)) {
      visit(states[0], capture->records);
      cache.Give(std::move(capture));
    } else {
      stale.push_back({std::move(capture), std::move(look), file.kind});
    }
  }
  if (stale.empty()) return states;
  const int helpers = std::clamp(static_cast<int>(stale.size()) - 1, 0, threads - 1);
  states.resize(static_cast<std::size_t>(helpers) + 1, initial);
  std::vector<std::vector<HistoryFailure>> found(states.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&](std::size_t worker) {
    std::vector<std::uint8_t> piece(kReadPiece);
    for (std::size_t i; (i = next.fetch_add(1)) < stale.size();) {
      CachedCapture& capture = *stale[i].capture;
      const std::optional<std::string> failure =
          stale[i].kind == InputKind::Satnogs ? ExportRefresh(capture, stale[i].look)
                                              : CaptureRefresh(capture, stale[i].look, piece);
      if (failure) {
        found[worker].push_back({capture.path, *failure});
      }
      visit(states[worker], capture.records);
      cache.Give(std::move(stale[i].capture));
    }
  };
  std::vector<std::jthread> workers;
  for (int h = 1; h <= helpers; ++h) workers.emplace_back(work, static_cast<std::size_t>(h));
  work(0);
  workers.clear();  // joins them
  for (const auto& some : found) failures.insert(failures.end(), some.begin(), some.end());
  std::sort(failures.begin(), failures.end(),
            [](const HistoryFailure& a, const HistoryFailure& b) { return a.path < b.path; });
  return states;
}

}  // namespace

CaptureHistory::CaptureHistory(std::vector<HistorySource> sources, std::size_t budget_bytes,
                               int threads)
    : sources_(std::move(sources)), threads_(std::max(threads, 1)), cache_(budget_bytes) {}

std::vector<LoadInput> CaptureHistory::FilesAround(std::int64_t from_ms, std::int64_t to_ms) const {
  std::vector<LoadInput> files;
  for (const HistorySource& source : sources_) {
    if (source.kind == HistorySource::Kind::SatnogsExport) {
      // None yet before the first poll that brought frames: no records, and nothing failed.
      std::error_code ec;
      if (std::filesystem::exists(source.path, ec)) {
        files.push_back({source.path, InputKind::Satnogs});
      }
      continue;
    }
    for (CaptureFile& file : CaptureFilesAround(CaptureFilesList(source.path), from_ms, to_ms)) {
      files.push_back({std::move(file.path), InputKind::Kiss});
    }
  }
  return files;
}

HistorySeries CaptureHistory::Series(int parameter, std::int64_t from_ms, std::int64_t to_ms,
                                     int points) {
  std::lock_guard lock(calls_);
  HistorySeries series;
  const SeriesBins empty(parameter, from_ms, to_ms, points);
  std::vector<SeriesBins> parts = CapturesVisit(
      cache_, threads_, FilesAround(from_ms, to_ms), empty,
      [](SeriesBins& bins, const CaptureColumns& records) { bins.Add(records); }, series.failures);
  for (std::size_t i = 1; i < parts.size(); ++i) parts[0].Merge(parts[i]);
  series.columns = parts[0].Columns();
  return series;
}

std::optional<std::int64_t> CaptureHistory::Oldest() {
  std::lock_guard lock(calls_);
  std::int64_t least = kNoTime;
  for (const HistorySource& source : sources_) {
    if (source.kind == HistorySource::Kind::DailyCaptures) {
      least = Least(least, CapturesOldest(source.path).value_or(kNoTime));
      continue;
    }
    std::error_code ec;
    if (!std::filesystem::exists(source.path, ec)) continue;
    std::vector<HistoryFailure> failures;
    least =
        Least(least, EarliestOf(CapturesVisit(cache_, threads_, {{source.path, InputKind::Satnogs}},
                                              kNoTime, EarliestVisit, failures)));
  }
  if (least == kNoTime) return std::nullopt;
  return least;
}

std::optional<std::int64_t> CaptureHistory::CapturesOldest(const std::filesystem::path& folder) {
  const std::vector<CaptureFile> files = CaptureFilesList(folder);
  // Day by day from the first: the files of one day are next to each other in the list.
  for (std::size_t first = 0; first < files.size();) {
    std::vector<LoadInput> day;
    std::size_t end = first;
    for (; end < files.size() && files[end].day_ms == files[first].day_ms; ++end) {
      day.push_back({files[end].path, InputKind::Kiss});
    }
    std::vector<HistoryFailure> failures;
    const std::int64_t least =
        EarliestOf(CapturesVisit(cache_, threads_, day, kNoTime, EarliestVisit, failures));
    if (least != kNoTime) return least;
    first = end;
  }
  return std::nullopt;
}

HistoryText CaptureHistory::RecordsCsv(std::int64_t from_ms, std::int64_t to_ms,
                                       char decimal_separator, const TextSink& sink) {
  std::lock_guard lock(calls_);
  HistoryText text;
  SinkBuffer buffer(sink);
  std::ostream out(&buffer);
  CsvHeaderWrite(out);
  text.failures = RangeRecordsRead(FilesAround(from_ms, to_ms), from_ms, to_ms,
                                   [&](const RecordStore& store, std::span<const int> numbers) {
                                     CsvRowsWrite(out, store, numbers, decimal_separator);
                                     return !buffer.Stopped();
                                   });
  out.flush();
  text.complete = !buffer.Stopped();
  return text;
}

HistoryAlarms CaptureHistory::Alarms(std::int64_t from_ms, std::int64_t to_ms,
                                     const LimitsTable& limits) {
  std::lock_guard lock(calls_);
  HistoryAlarms result;
  AlarmWatch watch(limits);
  std::int64_t number = 0;
  std::vector<AlarmEvent> events;
  std::array<double, kParameterCount> values;
  // As `--alarms` checks a run of records: quiet ones change nothing.
  const auto take = [&](const RecordStore& store, std::span<const int> numbers) {
    for (const int n : numbers) {
      ++number;
      const RawValues* raw = store.RawRead(n);
      if (raw != nullptr && watch.Quiet(*raw)) continue;
      events.clear();
      store.ValuesRead(n, values);
      watch.Evaluate(values, number, events);
      for (AlarmEvent& event : events) {
        store.TimestampAppend(n, event.time);
        result.alarms.push_back({std::move(event), store.TimeMs(n).value_or(0)});
      }
    }
    return true;
  };
  result.failures = RangeRecordsRead(FilesAround(from_ms, to_ms), from_ms, to_ms, take);
  return result;
}

}  // namespace zavaz3
