# The quiz list and resend, the administration operations, the event
# service and the "/Jobs" page for logged-in officials.
zv_test(officials_quizzes_test LABEL integration SOURCES QuizzesServletTest.cpp
        LIBS zv_servlets GTest::gtest_main)
zv_test(officials_admin_test LABEL integration SOURCES AdminTest.cpp
        LIBS zv_servlets GTest::gtest_main)
zv_test(officials_eventservice_test LABEL integration threads SOURCES EventServiceTest.cpp
        LIBS zv_servlets GTest::gtest_main)
zv_test(officials_jobs_test LABEL integration SOURCES JobsLoginTest.cpp LIBS zv_support GTest::gtest_main)
# The program resending a quiz to a receiver in the test process (three
# runs of the program, two of them waiting for the job thread's next pass).
zv_test(officials_resend_test LABEL integration threads TIMEOUT 600
        SOURCES ResendTest.cpp ${PROJECT_SOURCE_DIR}/tests/database/DbTestSupport.cpp
        LIBS zv_core GTest::gtest_main)
target_include_directories(officials_resend_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/database
                           ${PROJECT_SOURCE_DIR}/tests/http ${PROJECT_SOURCE_DIR}/tests/servlets
                           ${PROJECT_SOURCE_DIR}/tests/jobs)
add_dependencies(officials_resend_test zv_blank_database ZVServer)
