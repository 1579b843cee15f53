// qbsim: the simulated accounting company from the command line. It works on the same company
// files as the programs' request processor and takes the company's lock while it works, so it
// never changes a company that a program has a session on.
//
//   qbsim create [--force] <fixture> <company file>
//   qbsim generate [--force] <US|CA|OZ|UK> <customers> <items> <invoices> <lines per invoice>
//                  <company>
//   qbsim list <company file> [kind]
//   qbsim show <company file> <object>
//   qbsim dataext <company file> <object> <name>   one data-extension value as stored (raw text)
//   qbsim edit <company file> <object> <element path> <value>     a change made in the program
//   qbsim silent <company file> <object> <element path> <value>   a balance-like change: same
//                                                                  EditSequence
//       (a value the company file could not be read back with is refused, its element named)
//   qbsim deactivate <company file> <object>
//   qbsim delete <company file> <object>
//   qbsim traffic <company file>
//
// An object is named by its key (ListID or TxnID) or as kind=FullName
// ("Customer=Café Müller:Terrasse"). create and generate refuse a company file that exists,
// which may hold a company that other files refer to, unless --force replaces it.
//
// Exit status: 0 done, 1 refused or failed (the reason on standard error), 2 usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_usage.h"
#include "platform/qb/plat_qb_sim.h"

namespace {

using plat::qb::CompanyControl;

constexpr const char* kUsage =
    "usage: qbsim create [--force] <fixture> <company file>\n"
    "       qbsim generate [--force] <US|CA|OZ|UK> <customers> <items> <invoices> <lines>\n"
    "                      <company file>\n"
    "       qbsim list <company file> [kind]\n"
    "       qbsim show <company file> <object>\n"
    "       qbsim dataext <company file> <object> <name>\n"
    "       qbsim edit|silent <company file> <object> <element path> <value>\n"
    "       qbsim deactivate|delete <company file> <object>\n"
    "       qbsim traffic <company file>\n"
    "\n"
    "The simulated accounting company. An object is its key (ListID or TxnID) or\n"
    "kind=FullName (Customer=Smith:Kitchen). edit is a change made in the accounting program\n"
    "(a new EditSequence); silent one that keeps the EditSequence, as a balance changes. A\n"
    "value the company file could not be read back with is refused. Fixtures are in\n"
    "platform/qb/fixtures/.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (the reason on standard error), 2 usage.\n";

int Usage() {
  return plat::AnswerUsage(kUsage, false);
}

int Failure(const std::string& error) {
  std::fprintf(stderr, "qbsim: %s\n", error.c_str());
  return 1;
}

bool Count(const char* text, int32_t* value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0 || parsed > 10000000) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

int Generate(const std::vector<std::string>& args) {
  plat::qb::GeneratedCompany plan;
  if (!plat::qb::EditionFromName(args[0], &plan.edition) ||
      !Count(args[1].c_str(), &plan.customers) || !Count(args[2].c_str(), &plan.items) ||
      !Count(args[3].c_str(), &plan.invoices) || !Count(args[4].c_str(), &plan.linesPerInvoice)) {
    return Usage();
  }
  std::string error;
  if (!plat::qb::GenerateCompanyFile(plan, args[5], &error)) return Failure(error);
  return 0;
}

// Whether a new company may be written to the path: it must not exist unless forced.
bool MayWriteCompany(const std::string& path, bool force, std::string* error) {
  if (force) return true;
  plat::File existing;
  const int32_t opened = existing.Open(path, plat::PathSpace::kDesktop, "rb");
  if (opened == plat::kErrorFileNotFound || opened == plat::kErrorPathNotFound) return true;
  *error = path + " exists and may hold a company that other files refer to (--force replaces it)";
  return false;
}

// The key of an object named by its key or as kind=FullName; empty when there is none.
std::string KeyOf(const CompanyControl& company, const std::string& object) {
  size_t equals = object.find('=');
  if (equals == std::string::npos) return object;
  return company.KeyOf(object.substr(0, equals), object.substr(equals + 1));
}

// The commands that work on an open company.
int OnCompany(const std::string& command, std::vector<std::string> args) {
  std::string error;
  std::unique_ptr<CompanyControl> company = CompanyControl::Open(args[0], &error);
  if (!company) return Failure(error);
  if (command != "list" && args.size() >= 2) {
    std::string key = KeyOf(*company, args[1]);
    if (key.empty()) return Failure("the company holds no object " + args[1]);
    args[1] = key;
  }
  bool done = true;
  if (command == "list" && args.size() == 2 && !company->HasKind(args[1])) {
    return Failure("no kind " + args[1] + " in a company of this edition");
  }
  if (command == "list" && args.size() <= 2) {
    for (const plat::qb::ObjectSummary& object : company->List(args.size() == 2 ? args[1] : "")) {
      std::printf("%s\t%s\t%s\t%s%s\n", object.kind.c_str(), object.key.c_str(),
                  object.editSequence.c_str(), object.name.c_str(),
                  object.active ? "" : " (inactive)");
    }
  } else if (command == "show" && args.size() == 2) {
    std::string text = company->Show(args[1]);
    if (text.empty()) return Failure("the company holds no object " + args[1]);
    std::printf("%s\n", text.c_str());
  } else if (command == "dataext" && args.size() == 3) {
    std::string value;
    if (!company->DataExt(args[1], args[2], &value)) {
      return Failure(args[1] + " carries no data-extension value " + args[2]);
    }
    std::printf("%s\n", value.c_str());
  } else if ((command == "edit" || command == "silent") && args.size() == 4) {
    done = command == "edit" ? company->EditExternally(args[1], args[2], args[3], &error)
                             : company->EditSilently(args[1], args[2], args[3], &error);
  } else if (command == "deactivate" && args.size() == 2) {
    done = company->Deactivate(args[1], &error);
  } else if (command == "delete" && args.size() == 2) {
    done = company->Delete(args[1], &error);
  } else {
    return Usage();
  }
  return done ? 0 : Failure(error);
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(kUsage, true);
  if (argc < 3) return Usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string error;
  const bool force = !args.empty() && args[0] == "--force";
  if (command == "create" || command == "generate") {
    if (force) args.erase(args.begin());
    if (args.size() != (command == "create" ? 2u : 6u)) return Usage();
    if (!MayWriteCompany(args.back(), force, &error)) return Failure(error);
    if (command == "generate") return Generate(args);
    if (!plat::qb::CreateCompanyFromFixture(args[0], args[1], &error)) return Failure(error);
    return 0;
  }
  if (command == "traffic") {
    if (args.size() != 1) return Usage();
    std::vector<std::string> lines;
    if (!plat::qb::ReadTrafficFile(args[0], &lines, &error)) return Failure(error);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return 0;
  }
  return OnCompany(command, args);
}
