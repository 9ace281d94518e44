/* An ALSA PCM plugin of the sound tests (type "tarrowunderrun"): it takes
 * interleaved writes into a raw file, as a file PCM does, but fails one
 * chosen write with an underrun (-EPIPE) and stays in that state until the
 * PCM is prepared again. Options: file (path of the raw output), fail (the
 * number of the write that fails, counting from 1; 0 never). */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* State of one open PCM, reached from the callbacks through io.private_data and freed by
   underrun_close. */
typedef struct {
    snd_pcm_ioplug_t io;
    FILE* out;
    snd_pcm_uframes_t consumed;
    long writes;
    long failAt;
    int underrun;
    int fds[2];
} underrun_pcm_t;

/* Every frame is taken at once: the device is never behind. */
static snd_pcm_sframes_t underrun_pointer(snd_pcm_ioplug_t* io)
{
    underrun_pcm_t* u = io->private_data;
    if (u->underrun) return -EPIPE;
    /* A position inside the ring buffer: 5000 frames consumed with a buffer of 4096 gives 904. */
    return (snd_pcm_sframes_t)(u->consumed % io->buffer_size);
}

static snd_pcm_sframes_t underrun_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    underrun_pcm_t* u = io->private_data;
    if (u->underrun) return -EPIPE;
    /* Incremented before the test, so writes count from 1 and a failAt of 0 never matches. The
       failing write is counted too but stores nothing, and later writes have passed the number, so
       it fails once per open. */
    if (++u->writes == u->failAt) {
        u->underrun = 1;
        return -EPIPE;
    }
    size_t frameBytes = (size_t)io->channels * (size_t)snd_pcm_format_physical_width(io->format) / 8;
    /* first and step are in bits. For 16-bit stereo step is 32, so offset 10 lies 40 bytes in.
       Area 0 is enough because only interleaved access is offered. */
    const char* frames = (const char*)areas[0].addr + (areas[0].first + areas[0].step * offset) / 8;
    if (u->out) fwrite(frames, frameBytes, size, u->out);
    u->consumed += size;
    return (snd_pcm_sframes_t)size;
}

static int underrun_start(snd_pcm_ioplug_t* io)
{
    (void)io;
    return 0;
}

static int underrun_stop(snd_pcm_ioplug_t* io)
{
    (void)io;
    return 0;
}

/* Ends the underrun and restarts the position at 0. The write count goes on, so preparing does not
   arm the failure again. */
static int underrun_prepare(snd_pcm_ioplug_t* io)
{
    underrun_pcm_t* u = io->private_data;
    u->underrun = 0;
    u->consumed = 0;
    return 0;
}

static int underrun_close(snd_pcm_ioplug_t* io)
{
    underrun_pcm_t* u = io->private_data;
    if (u->out) fclose(u->out);
    close(u->fds[0]);
    close(u->fds[1]);
    free(u);
    return 0;
}

/* Shared by all instances, which is why state lives in private_data. There are no pause or resume
   callbacks, so the device offers neither. */
static const snd_pcm_ioplug_callback_t underrun_callbacks = {
    .start = underrun_start,
    .stop = underrun_stop,
    .pointer = underrun_pointer,
    .transfer = underrun_transfer,
    .close = underrun_close,
    .prepare = underrun_prepare,
};

SND_PCM_PLUGIN_DEFINE_FUNC(tarrowunderrun)
{
    (void)root;
    snd_config_iterator_t i, next;
    const char* file = NULL;
    long failAt = 0;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        /* An option with the right name but the wrong type fails the second test, falls through
           and ends at -EINVAL like an unknown one. */
        if (!strcmp(id, "file") && snd_config_get_string(n, &file) >= 0) continue;
        if (!strcmp(id, "fail") && snd_config_get_integer(n, &failAt) >= 0) continue;
        return -EINVAL;
    }
    /* Playback only; checked before anything is allocated, so there is nothing to undo. */
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;

    underrun_pcm_t* u = calloc(1, sizeof(*u));
    if (!u) return -ENOMEM;
    if (pipe(u->fds) < 0) {
        free(u);
        return -EIO;
    }
    u->failAt = failAt;
    /* If the file is not given or cannot be opened, out is null and frames are counted but not
       stored. */
    u->out = file ? fopen(file, "wb") : NULL;
    u->io.version = SND_PCM_IOPLUG_VERSION;
    u->io.name = "Tarrow test underrun PCM";
    u->io.callback = &underrun_callbacks;
    u->io.private_data = u;
    /* An empty pipe is always writable. */
    u->io.poll_fd = u->fds[1];
    u->io.poll_events = POLLOUT;
    int err = snd_pcm_ioplug_create(&u->io, name, stream, mode);
    if (err < 0) {
        /* Creation failed, so the close callback is called by hand; it relies on private_data
           being set above. */
        underrun_close(&u->io);
        return err;
    }
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_U8, SND_PCM_FORMAT_S16_LE};
    /* Narrows what the device accepts to what the transfer can write: interleaved 8-bit or 16-bit
       frames of one or two channels. */
    if ((err = snd_pcm_ioplug_set_param_list(&u->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&u->io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&u->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&u->io, SND_PCM_IOPLUG_HW_RATE, 8000, 96000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&u->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&u->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0) {
        /* Deleting closes the PCM, which runs underrun_close and frees u, so u must not be touched
           or freed afterwards. */
        snd_pcm_ioplug_delete(&u->io);
        return err;
    }
    *pcmp = u->io.pcm;
    return 0;
}

/* Exports the versioned symbol by which ALSA finds the open function. */
SND_PCM_PLUGIN_SYMBOL(tarrowunderrun);
