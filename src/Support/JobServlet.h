// "/Jobs": the browser's window into the job queue.  A list of the queued
// jobs, a form for one job (retry interval, done, ordered, URL), and the
// plain-text counters for programs ("?cmd=getstatus").
//
// Changes are taken only from a POST whose peer is this station (loopback)
// until a web login guards the page; a GET only reads.  A job with its own
// header block keeps its scheme, host and port, so its credentials can
// never be sent elsewhere.  Every refusal is logged and changes nothing.
//
// Every access to the jobs is under the queue's jobMutex; marking a job
// done opens the database while it is held (lock order: jobMutex, then the
// database).  Texts from jobs are HTML-escaped, and secrets in them (a
// webhook's path, credential headers) are masked.
#pragma once

#include <string>

#include "HttpServlet.h"

class JobQueue;

class JobServlet : public HttpServlet
{
public:
    explicit JobServlet(JobQueue& queue) : queue_(queue) {}
    virtual ~JobServlet() = default;

    void doPost(HttpServletRequest& request, HttpServletResponse& response) override;
    void doGet(HttpServletRequest& request, HttpServletResponse& response) override;
    virtual void ShowJob(const std::string& keyText, HttpServletRequest& request, HttpServletResponse& response);
    virtual void UpdateJob(const std::string& keyText, HttpServletRequest& request, HttpServletResponse& response);
    virtual void ShowStatus(HttpServletRequest& request, HttpServletResponse& response);

private:
    JobQueue& queue_;
};

// Creates the queue's servlet and registers it at "/Jobs" (once per queue).
void RegisterJobServlet(JobQueue& queue);
