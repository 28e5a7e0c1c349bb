#pragma once
// Runs several Qt Test classes in one program; the exit code is non-zero when
// any of them failed.

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace qvt::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<TestFactory>& RegisteredTests() {
  static std::vector<TestFactory> tests;
  return tests;
}

struct TestRegistration {
  explicit TestRegistration(TestFactory factory) { RegisteredTests().push_back(std::move(factory)); }
};

inline int RunRegisteredTests(int argc, char** argv) {
  int failed = 0;
  for (const TestFactory& make : RegisteredTests()) {
    std::unique_ptr<QObject> test = make();
    failed += QTest::qExec(test.get(), argc, argv) != 0 ? 1 : 0;
  }
  return failed;
}

}  // namespace qvt::test

#define QVT_REGISTER_TEST(Class)                                               \
  static ::qvt::test::TestRegistration qvtRegistration##Class(                 \
      [] { return std::unique_ptr<QObject>(new Class); })
