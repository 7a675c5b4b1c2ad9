# qtv_link_closure(target out): every target and library name that target links, directly or
# through another of ours (the target itself first).
function(qtv_link_closure target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(TARGET ${current})
            get_target_property(alias ${current} ALIASED_TARGET)
            if(alias)
                list(APPEND queue ${alias})
            endif()
            get_target_property(libs ${current} INTERFACE_LINK_LIBRARIES)
            if(libs)
                list(APPEND queue ${libs})
            endif()
            get_target_property(type ${current} TYPE)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(libs ${current} LINK_LIBRARIES)
                if(libs)
                    list(APPEND queue ${libs})
                endif()
            endif()
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# qtv_forbid_widgets(target...): stops the configure step when one of these libraries links Qt
# Widgets, directly or through another of our libraries, so that the layers without a window stay
# without one.
function(qtv_forbid_widgets)
    foreach(target IN LISTS ARGN)
        qtv_link_closure(${target} linked)
        foreach(current IN LISTS linked)
            if(current MATCHES "^Qt6?::(Widgets|PrintSupport)$")
                message(FATAL_ERROR "${target} must not link ${current}: it is below the windows")
            endif()
        endforeach()
    endforeach()
endfunction()

# qtv_window_libraries(target...): the libraries of the window folders. Stops the configure step
# when one of them links another, directly or through any library: a window folder that needs
# another is handed an interface, so that each links, and is tested, on its own.
function(qtv_window_libraries)
    foreach(target IN LISTS ARGN)
        qtv_link_closure(${target} linked)
        list(POP_FRONT linked) # the target itself
        foreach(other IN LISTS ARGN)
            if(other IN_LIST linked)
                message(FATAL_ERROR "${target} must not link ${other}: window libraries link only "
                                    "the layers below them")
            endif()
        endforeach()
    endforeach()
endfunction()
