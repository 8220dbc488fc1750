# Fails when a test of the build tree BUILD_DIR is named after the bytes of its parameter: such names change between
# builds, so --rerun-failed and -R cannot find the test again. A table's case needs a PrintTo for its parameter
# (beside the parameter's type) and a name generator.
#
# The tests are listed from a folder of this check's own, so that the listing's log does not overwrite the log of
# the run this check is part of.
set(listing ${BUILD_DIR}/readable-test-names)
file(MAKE_DIRECTORY ${listing})
file(WRITE ${listing}/CTestTestfile.cmake "subdirs(\"${BUILD_DIR}\")\n")
execute_process(COMMAND ${CTEST} --test-dir ${listing} -N OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest -N failed in ${BUILD_DIR}:\n${listed}")
endif()
if(NOT listed MATCHES "Total Tests: [1-9]")
    message(FATAL_ERROR "no test was listed in ${BUILD_DIR}:\n${listed}")
endif()
string(REGEX MATCHALL "[^\n]*byte object[^\n]*" unreadable "${listed}")
list(LENGTH unreadable count)
if(count GREATER 0)
    list(JOIN unreadable "\n" lines)
    message(FATAL_ERROR "${count} test names hold the bytes of their parameter:\n${lines}")
endif()
