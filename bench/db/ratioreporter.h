// The console reporter of the db benchmarks: the usual table, then for each
// pair of cases the ratio of their times (engine over plain SQLite), real
// time and, beside it, CPU time (steadier on a loaded machine). A case is
// found by the start of its name, so arguments and repetitions do not matter.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Ratio {
    std::string label, over, under;  // printed name, numerator and denominator cases
  };
  // `title` heads the list; labels are padded to `width`.
  RatioReporter(std::string title, int width, std::vector<Ratio> ratios)
      : title_(std::move(title)), width_(width), ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      times_[r.benchmark_name()] = r.GetAdjustedRealTime();
      cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%s:\n", title_.c_str());
    for (const Ratio& r : ratios_) {
      double a = Find(times_, r.over), b = Find(times_, r.under);
      double ca = Find(cpu_, r.over), cb = Find(cpu_, r.under);
      if (a > 0 && b > 0) std::printf("  %-*s %.2f  (CPU time %.2f)\n", width_, r.label.c_str(), a / b, ca / cb);
    }
  }

 private:
  static double Find(const std::map<std::string, double>& times, const std::string& prefix) {
    for (auto& [name, t] : times)
      if (name.rfind(prefix, 0) == 0) return t;
    return 0;
  }
  std::string title_;
  int width_;
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_, cpu_;  // real and CPU time by case
};
