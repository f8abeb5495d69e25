// The model library's process-wide state as a fresh process has it
// (processReset.h): the model container (with its scene source and the
// extension string), the GL error source, the render target provider and
// the import hooks and the children's gate, works in the reader process
// (the default) and no worker waiting for a next work, as none does in a
// fresh process (a test's first work gets a new worker, whatever the tests
// before it read). The reader process, started once per program, stays.
#include "modellib/importProcess.h"
#include "modellib/model.h"
#include "modellib/modelContainer.h"
#include "modellib/sceneImporterInProcess.h"
#include "modellib/tools.h"
#include "support/processReset.h"

namespace
{
void ResetModellib()
{
    modellib::ModelContainer::ResetForTests();
    modellib::SetErrorSource(nullptr);
    modellib::Model::SetRenderTargetProvider(nullptr);
    modellib::SetImportHooksForTests(nullptr, nullptr);
    modellib::SetChildGateForTests(-1);
    modellib::UseReaderProcess(true);
    modellib::EndIdleWorkers();
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetModellib);
} // namespace
