# The period routines and directory listings write into the class library's
# array objects.
target_link_libraries(${target} PUBLIC quelvo_data003)
