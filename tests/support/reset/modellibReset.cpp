// The model library's process-wide state as a fresh process has it
// (processReset.h): the model container (with its scene source and the
// extension string), the GL error source, the render target provider, the
// import hooks, the children's gate and the use of the reader process (the
// process itself, started once per program, stays).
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
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetModellib);
} // namespace
