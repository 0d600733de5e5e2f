#pragma once

#include <QLatin1String>

// The contract between the application and its privileged helper: the one place both sides take the
// helper's names and values from. Nothing else crosses between them.
//
// The helper is the D-Bus system service `serviceName`, started as root by bus activation. Its object
// `objectPath` answers the interface `interfaceName`:
//   Version() -> i                        the interface version; needs no authorization
//   Copy(ay source, ay destination) -> s
//   Move(ay source, ay destination) -> s
//   Remove(ay path) -> s
//   CreateDirectory(ay path) -> s
//   InstallLauncher() -> s
//   RemoveLauncher() -> s
// Paths travel as bytes (Linux names need not be UTF-8). They must be absolute and normalised, and
// their parent folders must contain no symbolic link: the helper refuses anything else. Each file
// method replies "" on success, `notAuthorizedReply` when the caller was not authorized for
// `fileOpAction`, and otherwise an error text (never empty).
//
// The launcher requests carry nothing: the helper writes (or removes) the command-line launcher
// "arvenzo" in /usr/local/bin, a fixed script that runs the `arvenzo` launcher that goes with the
// calling program, whose executable the helper has verified. No path or text of the caller reaches
// the file. They are checked against `launcherAction` and reply as the file methods do.
namespace ArvenzoHelperProtocol {

inline constexpr QLatin1String serviceName("com.quenlith.arvenzo-pro.Helper");
// Interface and object path names may not contain "-".
inline constexpr QLatin1String interfaceName("com.quenlith.arvenzo_pro.Helper");
inline constexpr QLatin1String objectPath("/com/quenlith/arvenzo_pro/Helper");

inline constexpr int version = 3;
inline constexpr QLatin1String notAuthorizedReply("#NOTAUTHORIZED");

inline constexpr QLatin1String versionMethod("Version");
inline constexpr QLatin1String copyMethod("Copy");
inline constexpr QLatin1String moveMethod("Move");
inline constexpr QLatin1String removeMethod("Remove");
inline constexpr QLatin1String createDirectoryMethod("CreateDirectory");
inline constexpr QLatin1String installLauncherMethod("InstallLauncher");
inline constexpr QLatin1String removeLauncherMethod("RemoveLauncher");

// The polkit action every file request is checked against. Its policy asks for an administrator
// and keeps the answer for a while, so the client asks interactively first and the helper then
// checks without interaction.
inline constexpr QLatin1String fileOpAction("com.quenlith.arvenzo-pro.fileop");
inline constexpr QLatin1String launcherAction("com.quenlith.arvenzo-pro.launcher");
// Where the launcher goes, and its name there.
inline constexpr QLatin1String launcherFolder("/usr/local/bin");
inline constexpr QLatin1String launcherName("arvenzo");

inline constexpr QLatin1String polkitService("org.freedesktop.PolicyKit1");
inline constexpr QLatin1String polkitObjectPath("/org/freedesktop/PolicyKit1/Authority");
inline constexpr QLatin1String polkitInterface("org.freedesktop.PolicyKit1.Authority");
// CheckAuthorization's flags.
inline constexpr unsigned polkitAllowUserInteraction = 1;

// The installed helper is ARVENZO_HELPER_EXECUTABLE, which the helper_protocol target defines.

// The files that make the helper known to the bus and to polkit, as installed in the system folders.
inline constexpr QLatin1String serviceFileName("com.quenlith.arvenzo-pro.Helper.service");
inline constexpr QLatin1String busPolicyFileName("com.quenlith.arvenzo-pro.Helper.conf");
inline constexpr QLatin1String polkitPolicyFileName("com.quenlith.arvenzo-pro.policy");

// Run through pkexec as `helper --install`, the helper installs those files from its own installed
// data when the bus cannot activate it.
inline constexpr QLatin1String installOption("--install");

} // namespace ArvenzoHelperProtocol
