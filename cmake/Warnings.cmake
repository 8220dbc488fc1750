# Warnings every target of ours links PRIVATE; errors in CI.
add_library(quadrel_warnings INTERFACE)
add_library(quadrel::warnings ALIAS quadrel_warnings)
target_compile_options(quadrel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast)
if(QUADREL_WERROR)
    target_compile_options(quadrel_warnings INTERFACE -Werror)
endif()
