# Toasts go through the Windows Runtime, whose headers no package here provides; until they come,
# the Windows build has the portable part of the desktop services only and no
# `show_notification`.
