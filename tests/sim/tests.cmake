tavro_test(tst_sim SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sim/tst_sim.cpp LIBS tavro_sim_core)
tavro_use_sim(tst_sim)
tavro_test(tst_line_devices SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sim/tst_line_devices.cpp ${CMAKE_CURRENT_SOURCE_DIR}/sim/line_rig.h
           LIBS tavro_sim_core)
