/* An ALSA PCM plugin of the sound tests (type "tarrowtest"): it takes
 * interleaved writes into a raw file, as a file PCM does, and keeps a log of
 * what it was asked, one line per call:
 *   open nonblock=N
 *   hw_params access=NAME format=NAME channels=N rate=N buffer=N resample=N
 *   sw_params avail_min=N start_threshold=N
 *   prepare
 *   write N            (N frames taken)
 *   pause N
 *   resume
 *   stop
 *   close
 * Options:
 *   file   path of the raw output
 *   log    path of the call log
 *   fail   the number of the write that fails with an underrun (-EPIPE),
 *          counting from 1; 0 never. The PCM stays in the underrun until it
 *          is prepared again.
 *   pause  1 when the device can pause (default 1)
 *   resume 1 when the device can resume (default 1)
 *   rate   the one rate the device takes (default any of 8000..96000) */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <stdarg.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    snd_pcm_ioplug_callback_t callbacks;
    FILE* out;
    FILE* log;
    snd_pcm_uframes_t consumed;
    long writes;
    long failAt;
    int underrun;
    int fds[2];
} test_pcm_t;

static void test_log(test_pcm_t* t, const char* format, ...) __attribute__((format(printf, 2, 3)));

static void test_log(test_pcm_t* t, const char* format, ...)
{
    if (!t->log) return;
    va_list args;
    va_start(args, format);
    vfprintf(t->log, format, args);
    va_end(args);
    fputc('\n', t->log);
    fflush(t->log);
}

/* Every frame is taken at once: the device is never behind. */
static snd_pcm_sframes_t test_pointer(snd_pcm_ioplug_t* io)
{
    test_pcm_t* t = io->private_data;
    if (t->underrun) return -EPIPE;
    return (snd_pcm_sframes_t)(t->consumed % io->buffer_size);
}

static snd_pcm_sframes_t test_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    test_pcm_t* t = io->private_data;
    if (t->underrun) return -EPIPE;
    if (++t->writes == t->failAt) {
        t->underrun = 1;
        return -EPIPE;
    }
    size_t frameBytes = (size_t)io->channels * (size_t)snd_pcm_format_physical_width(io->format) / 8;
    const char* frames = (const char*)areas[0].addr + (areas[0].first + areas[0].step * offset) / 8;
    if (t->out) fwrite(frames, frameBytes, size, t->out);
    t->consumed += size;
    test_log(t, "write %lu", (unsigned long)size);
    return (snd_pcm_sframes_t)size;
}

static int test_start(snd_pcm_ioplug_t* io)
{
    (void)io;
    return 0;
}

static int test_stop(snd_pcm_ioplug_t* io)
{
    test_log(io->private_data, "stop");
    return 0;
}

static int test_hw_params(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t* params)
{
    snd_pcm_access_t access;
    snd_pcm_format_t format;
    unsigned int channels = 0, rate = 0, resample = 0;
    snd_pcm_uframes_t buffer = 0;
    if (snd_pcm_hw_params_get_access(params, &access) < 0) access = (snd_pcm_access_t)-1;
    if (snd_pcm_hw_params_get_format(params, &format) < 0) format = SND_PCM_FORMAT_UNKNOWN;
    snd_pcm_hw_params_get_channels(params, &channels);
    snd_pcm_hw_params_get_rate(params, &rate, NULL);
    snd_pcm_hw_params_get_buffer_size(params, &buffer);
    snd_pcm_hw_params_get_rate_resample(io->pcm, params, &resample);
    const char* accessName = (int)access >= 0 ? snd_pcm_access_name(access) : NULL;
    const char* formatName = snd_pcm_format_name(format);
    test_log(io->private_data, "hw_params access=%s format=%s channels=%u rate=%u buffer=%lu resample=%u",
             accessName ? accessName : "?", formatName ? formatName : "?", channels, rate, (unsigned long)buffer,
             resample);
    return 0;
}

static int test_sw_params(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params)
{
    snd_pcm_uframes_t availMin = 0, startThreshold = 0;
    snd_pcm_sw_params_get_avail_min(params, &availMin);
    snd_pcm_sw_params_get_start_threshold(params, &startThreshold);
    test_log(io->private_data, "sw_params avail_min=%lu start_threshold=%lu", (unsigned long)availMin,
             (unsigned long)startThreshold);
    return 0;
}

static int test_prepare(snd_pcm_ioplug_t* io)
{
    test_pcm_t* t = io->private_data;
    t->underrun = 0;
    t->consumed = 0;
    test_log(t, "prepare");
    return 0;
}

static int test_pause(snd_pcm_ioplug_t* io, int enable)
{
    test_log(io->private_data, "pause %d", enable);
    return 0;
}

static int test_resume(snd_pcm_ioplug_t* io)
{
    test_log(io->private_data, "resume");
    return 0;
}

static void test_free(test_pcm_t* t)
{
    if (t->out) fclose(t->out);
    if (t->log) fclose(t->log);
    close(t->fds[0]);
    close(t->fds[1]);
    free(t);
}

static int test_close(snd_pcm_ioplug_t* io)
{
    test_pcm_t* t = io->private_data;
    test_log(t, "close");
    test_free(t);
    return 0;
}

SND_PCM_PLUGIN_DEFINE_FUNC(tarrowtest)
{
    (void)root;
    snd_config_iterator_t i, next;
    const char* file = NULL;
    const char* logFile = NULL;
    long failAt = 0, rate = 0;
    int canPause = 1, canResume = 1;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        if (!strcmp(id, "file") && snd_config_get_string(n, &file) >= 0) continue;
        if (!strcmp(id, "log") && snd_config_get_string(n, &logFile) >= 0) continue;
        if (!strcmp(id, "fail") && snd_config_get_integer(n, &failAt) >= 0) continue;
        if (!strcmp(id, "rate") && snd_config_get_integer(n, &rate) >= 0) continue;
        if (!strcmp(id, "pause") && (canPause = snd_config_get_bool(n)) >= 0) continue;
        if (!strcmp(id, "resume") && (canResume = snd_config_get_bool(n)) >= 0) continue;
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;

    test_pcm_t* t = calloc(1, sizeof(*t));
    if (!t) return -ENOMEM;
    if (pipe(t->fds) < 0) {
        free(t);
        return -EIO;
    }
    t->failAt = failAt;
    t->out = file ? fopen(file, "wb") : NULL;
    t->log = logFile ? fopen(logFile, "w") : NULL;
    test_log(t, "open nonblock=%d", (mode & SND_PCM_NONBLOCK) ? 1 : 0);
    t->callbacks.start = test_start;
    t->callbacks.stop = test_stop;
    t->callbacks.pointer = test_pointer;
    t->callbacks.transfer = test_transfer;
    t->callbacks.close = test_close;
    t->callbacks.hw_params = test_hw_params;
    t->callbacks.sw_params = test_sw_params;
    t->callbacks.prepare = test_prepare;
    /* The device's abilities follow from the callbacks it has. */
    if (canPause) t->callbacks.pause = test_pause;
    if (canResume) t->callbacks.resume = test_resume;
    t->io.version = SND_PCM_IOPLUG_VERSION;
    t->io.name = "Tarrow test PCM";
    t->io.callback = &t->callbacks;
    t->io.private_data = t;
    /* An empty pipe is always writable. */
    t->io.poll_fd = t->fds[1];
    t->io.poll_events = POLLOUT;
    int err = snd_pcm_ioplug_create(&t->io, name, stream, mode);
    if (err < 0) {
        test_free(t);
        return err;
    }
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_U8, SND_PCM_FORMAT_S16_LE};
    unsigned int rateMin = rate > 0 ? (unsigned int)rate : 8000, rateMax = rate > 0 ? (unsigned int)rate : 96000;
    if ((err = snd_pcm_ioplug_set_param_list(&t->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&t->io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_RATE, rateMin, rateMax)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0) {
        snd_pcm_ioplug_delete(&t->io);
        return err;
    }
    *pcmp = t->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(tarrowtest);
