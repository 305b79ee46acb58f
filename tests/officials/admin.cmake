# The quiz list and resend, the administration operations, the event
# service and the "/Jobs" page for logged-in officials.
zv_test(officials_quizzes_test LABEL integration SOURCES QuizzesServletTest.cpp
        LIBS zv_servlets GTest::gtest_main)
zv_test(officials_admin_test LABEL integration SOURCES AdminTest.cpp
        LIBS zv_servlets GTest::gtest_main)
zv_test(officials_eventservice_test LABEL integration threads SOURCES EventServiceTest.cpp
        LIBS zv_servlets GTest::gtest_main)
zv_test(officials_jobs_test LABEL integration SOURCES JobsLoginTest.cpp LIBS zv_support GTest::gtest_main)
