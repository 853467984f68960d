# The conversion's sources, each path built for its own instruction set; used by the add-in's
# audio library and by the native benchmark, so that both build exactly the same code.
set(zup_convert_samples_dir ${CMAKE_CURRENT_LIST_DIR})
function(zup_add_convert_samples target)
  set(dir ${zup_convert_samples_dir})
  target_sources(${target} PRIVATE ${dir}/ConvertSamples.cpp ${dir}/CpuFeatures.cpp
                 ${dir}/ConvertSamplesSse2.cpp ${dir}/ConvertSamplesSsse3.cpp
                 ${dir}/ConvertSamplesAvx.cpp ${dir}/ConvertSamplesAvx512.cpp
                 ${dir}/ConvertSamplesAvx512Vbmi.cpp)
  # The SSE2 path and the choice itself stay with the target's baseline flags.
  set_source_files_properties(${dir}/ConvertSamplesSsse3.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS -mssse3)
  set_source_files_properties(${dir}/ConvertSamplesAvx.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS -mavx)
  set_source_files_properties(${dir}/ConvertSamplesAvx512.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512dq;-mavx512bw;-mavx512vl;-mfma")
  set_source_files_properties(${dir}/ConvertSamplesAvx512Vbmi.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512dq;-mavx512bw;-mavx512vl;-mfma;-mavx512vbmi")
endfunction()
