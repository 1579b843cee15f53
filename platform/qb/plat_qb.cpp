/*
 * Routes the creation of request processors through one process-wide atomic factory pointer and
 * keeps each thread's failure description in thread-local storage. CreateProcessor clears the
 * calling thread's description before it looks at the factory, so text found afterwards comes from
 * that call. The factory is borrowed: nothing here deletes it.
 */
#include "platform/qb/plat_qb.h"

#include <atomic>

namespace plat::qb {

namespace {

std::atomic<ProcessorFactory*> g_factory{nullptr};

struct ThreadError {
  // Kept apart from the text, so that an empty description can still be handed over once.
  bool set = false;
  std::string description;
};

ThreadError& CurrentThreadError() {
  thread_local ThreadError error;
  return error;
}

}  // namespace

const char* StatusSeverity(int32_t statusCode) {
  if (statusCode == kStatusOk || statusCode == kStatusNoMatch) return "Info";
  if (statusCode == kStatusNotFound) return "Warn";
  return "Error";
}

ProcessorFactory* InstallProcessorFactory(ProcessorFactory* factory) {
  return g_factory.exchange(factory);
}

bool InstalledProcessorNeedsProgramWindow() {
  ProcessorFactory* factory = g_factory.load();
  return factory != nullptr && factory->NeedsProgramWindow();
}

int32_t CreateProcessor(std::unique_ptr<RequestProcessor>* processor) {
  // Emptied first: with no factory installed the caller is left with null, not with an earlier
  // processor.
  processor->reset();
  ClearErrorDescription();
  ProcessorFactory* factory = g_factory.load();
  if (factory == nullptr) {
    SetErrorDescription("Class not registered: no request processor is installed.");
    return kQbClassNotRegistered;
  }
  return factory->CreateProcessor(processor);
}

void SetErrorDescription(const std::string& description) {
  ThreadError& error = CurrentThreadError();
  error.set = true;
  error.description = description;
}

void ClearErrorDescription() {
  ThreadError& error = CurrentThreadError();
  error.set = false;
  error.description.clear();
}

bool TakeErrorDescription(std::string* description) {
  ThreadError& error = CurrentThreadError();
  if (!error.set) return false;
  *description = std::move(error.description);
  ClearErrorDescription();
  return true;
}

}  // namespace plat::qb
