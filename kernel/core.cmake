# The work cursor stands on the local table engine.
target_link_libraries(${target} PUBLIC quelvo_tables)
