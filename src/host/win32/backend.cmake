# The Win32 + WebView2 window host needs the WebView2 SDK, which no package here provides; until
# it comes, the Windows build has the host's portable part only and no `make_platform`.
