# The key timer, the chart and the list-view control stand on the control
# interfaces; a face (headless or Qt) is chosen by the program.
target_link_libraries(${target} PUBLIC quelvo_controls)
