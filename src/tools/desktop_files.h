#pragma once

// The desktop files installed with the program (data/), built in so that the per-user integration
// writes the same ones.
namespace tvx::tools {

// The shared-mime-info package of the project type.
extern const char* const MimePackageText;
// The editor's desktop entry; its Exec line names the program as installed on the PATH.
extern const char* const DesktopEntryText;
// The program's icon, also the project type's.
extern const char* const IconSvgText;

inline constexpr const char* DesktopId = "org.tolvex.Tolvex";
inline constexpr const char* ProjectMimeType = "application/x-tolvex-project";

} // namespace tvx::tools
