# Lets a test, host or benchmark executable use the plug-in's compiled shared code (Kibbo)
# with the same headers and macro settings, without compiling the JUCE modules a second time.
set(KIBBO_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_cryptography juce_dsp)

function(kibbo_use_shared_code target)
    target_link_libraries(${target} PRIVATE Kibbo)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Kibbo,INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Kibbo,COMPILE_DEFINITIONS>)
    foreach(module IN LISTS KIBBO_JUCE_MODULES)
        target_compile_definitions(${target} PRIVATE
            $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()
