// The empty unit of the targets that own the shared precompiled headers
// (qv_use_pch in QvOptions.cmake).
