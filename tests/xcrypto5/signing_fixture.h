#pragma once
// A test suite that signs as the first test company: the certificate files
// are made once for the suite, under a folder named by Suite::kFolder; each
// test gets a run of its own whose signing context is open on empresa.pem.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "einvoice/xcrypto5/xcryptoutils.h"
#include "tests/xcrypto5/company_certs.h"

namespace quelvo::testcerts {

template <class Suite>
class SigningFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new CompanyCerts(Suite::kFolder); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }
  void SetUp() override {
    run = std::make_unique<TestRun>(certs_->root);
    ASSERT_FALSE(xCrypCreate(ctx(), "c:\\certs\\empresa.pem", kEmpresaPassword).empty());
  }
  RunContext& ctx() { return *run->ctx; }
  xCryptoUtils& signer() { return *ctx().template slot<_xCryptoPub>().value; }
  fs::path file(const std::string& name) { return certs_->root / name; }

  static inline CompanyCerts* certs_ = nullptr;
  std::unique_ptr<TestRun> run;
};

}  // namespace quelvo::testcerts
